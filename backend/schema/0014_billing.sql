-- Plan billing: the free subscription made for an association that has none, plan checkout
-- sessions, the provider's completion events and the plan changes they apply. Price, member
-- limit and period always come from `plans` and the server's clock, never from the client; a
-- paid plan is applied only by the provider's signed completion event, once per session.

-- The free subscription when missing ---------------------------------------------------------

-- Any member of the association may ask (the billing page and the entitlements of every role
-- read the subscription); the row is the one the registration would have made.
create or replace function public.ensure_association_subscription() returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_association uuid := kelmar.my_association_id();
  v_id uuid;
begin
  if v_association is null then
    raise exception 'We could not determine your association billing context.'
      using errcode = 'P0403';
  end if;
  insert into public.subscriptions (association_id, plan_id, status, trial_ends_at, cancelled_at)
  select v_association, p.id, 'active', null, null
    from public.plans p where p.name = 'free'
  on conflict (association_id) do nothing;
  select s.id into v_id from public.subscriptions s where s.association_id = v_association;
  return v_id;
end
$$;
revoke execute on function public.ensure_association_subscription() from public, anon;
grant execute on function public.ensure_association_subscription() to authenticated, service_role;

-- Entitlements follow subscription changes live; each member sees only its own association's
-- row (the table's select policies decide what realtime delivers).
select kelmar_meta.enable_realtime('public.subscriptions');

-- Checkout sessions -----------------------------------------------------------------------------

create table kelmar.plan_checkout_sessions (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  plan_id uuid not null references public.plans (id),
  billing_interval text not null check (billing_interval in ('monthly', 'yearly')),
  amount numeric(10,2) not null,
  created_by uuid,
  state text not null default 'open' check (state in ('open', 'paid', 'cancelled')),
  created_at timestamptz not null default now(),
  expires_at timestamptz not null default now() + interval '30 minutes',
  completed_at timestamptz
);
create index plan_checkout_sessions_association_idx
  on kelmar.plan_checkout_sessions (association_id, created_at desc);

-- Provider events already handled: a delivery seen before is acknowledged and ignored.
create table kelmar.billing_webhook_events (
  id text primary key,
  received_at timestamptz not null default now()
);

revoke all on kelmar.plan_checkout_sessions, kelmar.billing_webhook_events from public;
grant select, insert, update, delete on kelmar.plan_checkout_sessions,
  kelmar.billing_webhook_events to service_role;

-- The plan a change may move to: active, and holding the association's active members. Raises
-- the refusal the administrator sees.
create or replace function kelmar.plan_for_change(p_association uuid, p_plan uuid)
returns public.plans
language plpgsql stable set search_path = '' as $$
declare
  v_plan public.plans;
  v_members integer;
begin
  select * into v_plan from public.plans p where p.id = p_plan and p.is_active;
  if not found then
    raise exception 'This plan is not available.' using errcode = 'P0404';
  end if;
  select count(*) into v_members from public.users u
   where u.association_id = p_association and u.is_active;
  if not kelmar.plan_fits(v_plan, v_members) then
    raise exception 'This plan allows up to % members; the association has % active members.',
      v_plan.member_limit, v_members using errcode = 'P0409';
  end if;
  return v_plan;
end
$$;

-- Puts `p_plan` in place on the association's subscription from now to the renewal date, with
-- the event "plan_changed". Returns what the notice mail says.
create or replace function kelmar.apply_plan_change(
  p_association uuid, p_actor uuid, p_plan public.plans, p_interval text, p_provider text,
  p_reference text)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_sub public.subscriptions;
  v_old public.plans;
  v_now timestamptz := now();
  v_end timestamptz := kelmar.renewal_date(now(), p_interval);
  v_amount numeric := kelmar.plan_amount(p_plan, p_interval);
  v_display text := case when kelmar.plan_is_free(p_plan) then 'Free'
                         else kelmar.amount_display(kelmar.plan_amount(p_plan, p_interval),
                                                    p_interval) end;
  v_name text := coalesce(p_plan.display_name, p_plan.name);
  v_association text;
begin
  select * into v_sub from public.subscriptions where association_id = p_association for update;
  if not found then
    insert into public.subscriptions (association_id, plan_id, status)
    values (p_association, p_plan.id, 'active') returning * into v_sub;
  end if;
  select * into v_old from public.plans where id = v_sub.plan_id;
  update public.subscriptions
     set status = 'active', cancelled_at = null, plan_id = p_plan.id,
         member_limit = p_plan.member_limit, features_snapshot = p_plan.features,
         billing_interval = p_interval, current_period_starts_at = v_now,
         current_period_ends_at = v_end, payment_provider = p_provider,
         gateway_metadata = '{}'::jsonb, updated_at = v_now
   where id = v_sub.id;
  select name into v_association from public.associations where id = p_association;
  insert into public.subscription_events (
    subscription_id, association_id, actor_user_id, event_type, summary, new_plan_id,
    old_plan_id, billing_interval, amount, amount_display, payment_provider, period_starts_at,
    period_ends_at, metadata)
  values (
    v_sub.id, p_association, p_actor, 'plan_changed',
    coalesce(v_association, 'The association') || ' moved to the ' || v_name || ' plan.',
    p_plan.id, v_old.id, p_interval, v_amount, v_display, p_provider, v_now, v_end,
    jsonb_build_object('member_limit', p_plan.member_limit, 'reference', p_reference));
  return jsonb_build_object(
    'associationId', p_association, 'associationName', v_association,
    'planDisplayName', v_name, 'oldPlanName', coalesce(v_old.display_name, v_old.name),
    'billingInterval', p_interval, 'amountDisplay', v_display, 'paymentProvider', p_provider,
    'periodStartsAt', kelmar.utc_text(v_now), 'periodEndsAt', kelmar.utc_text(v_end),
    'gatewayReference', p_reference,
    'summaryLine', coalesce(v_association, 'The association') || ' moved to the ' || v_name
                   || ' plan.');
end
$$;

-- A checkout session for a paid plan of the caller's own association.
create or replace function kelmar.create_plan_checkout(p_caller uuid, p_plan uuid, p_interval text)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_association uuid := kelmar.administered_association(p_caller);
  v_plan public.plans;
  v_amount numeric;
  v_id uuid;
begin
  if v_association is null then
    raise exception 'Only an association administrator can change the plan.'
      using errcode = 'P0403';
  end if;
  v_plan := kelmar.plan_for_change(v_association, p_plan);
  v_amount := kelmar.plan_amount(v_plan, p_interval);
  if v_amount <= 0 then
    raise exception 'This plan costs nothing; change to it directly.' using errcode = 'P0400';
  end if;
  insert into kelmar.plan_checkout_sessions (association_id, plan_id, billing_interval, amount,
                                             created_by)
  values (v_association, v_plan.id, p_interval, v_amount, p_caller)
  returning id into v_id;
  return jsonb_build_object('session_id', v_id, 'amount', v_amount);
end
$$;

-- A change that costs nothing takes effect at once.
create or replace function kelmar.change_plan_free(p_caller uuid, p_plan uuid, p_interval text)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_association uuid := kelmar.administered_association(p_caller);
  v_plan public.plans;
begin
  if v_association is null then
    raise exception 'Only an association administrator can change the plan.'
      using errcode = 'P0403';
  end if;
  v_plan := kelmar.plan_for_change(v_association, p_plan);
  if kelmar.plan_amount(v_plan, p_interval) > 0 then
    raise exception 'This plan needs a payment; complete checkout first.' using errcode = 'P0400';
  end if;
  return kelmar.apply_plan_change(v_association, p_caller, v_plan, p_interval, 'Kelmar', null);
end
$$;

-- The provider's completion of a session: applied once, only while the session is open and
-- unexpired and its plan is still active and fits. A refused check raises, so that nothing of
-- it stays (the event id included: a fixed delivery may come again).
create or replace function kelmar.complete_plan_checkout(p_event text, p_session uuid)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_session kelmar.plan_checkout_sessions;
  v_plan public.plans;
  v_notice jsonb;
begin
  insert into kelmar.billing_webhook_events (id) values (p_event) on conflict do nothing;
  if not found then
    return jsonb_build_object('duplicate', true);
  end if;
  select * into v_session from kelmar.plan_checkout_sessions where id = p_session for update;
  if not found then
    raise exception 'Unknown checkout session.' using errcode = 'P0404';
  end if;
  if v_session.state <> 'open' then
    raise exception 'The checkout session is %.', v_session.state using errcode = 'P0409';
  end if;
  if v_session.expires_at <= now() then
    raise exception 'The checkout session has expired.' using errcode = 'P0409';
  end if;
  v_plan := kelmar.plan_for_change(v_session.association_id, v_session.plan_id);
  v_notice := kelmar.apply_plan_change(v_session.association_id, v_session.created_by, v_plan,
                                       v_session.billing_interval, 'stripe', v_session.id::text);
  update kelmar.plan_checkout_sessions set state = 'paid', completed_at = now()
   where id = v_session.id;
  return jsonb_build_object('applied', true, 'notifier', v_session.created_by, 'notice', v_notice);
end
$$;

-- What the hosted checkout page shows of a session.
create or replace function kelmar.plan_checkout_view(p_session uuid)
returns table (plan_name text, billing_interval text, amount_display text, state text,
               expired boolean)
language sql stable set search_path = '' as $$
  select coalesce(p.display_name, p.name), s.billing_interval,
         kelmar.amount_display(s.amount, s.billing_interval), s.state, s.expires_at <= now()
  from kelmar.plan_checkout_sessions s join public.plans p on p.id = s.plan_id
  where s.id = p_session
$$;

create or replace function kelmar.cancel_plan_checkout(p_session uuid) returns boolean
language sql set search_path = '' as $$
  with closed as (
    update kelmar.plan_checkout_sessions set state = 'cancelled', completed_at = now()
     where id = p_session and state = 'open' returning 1)
  select exists (select 1 from closed)
$$;

revoke execute on function kelmar.plan_for_change(uuid, uuid),
  kelmar.apply_plan_change(uuid, uuid, public.plans, text, text, text),
  kelmar.create_plan_checkout(uuid, uuid, text), kelmar.change_plan_free(uuid, uuid, text),
  kelmar.complete_plan_checkout(text, uuid), kelmar.plan_checkout_view(uuid),
  kelmar.cancel_plan_checkout(uuid) from public;
grant execute on function kelmar.plan_for_change(uuid, uuid),
  kelmar.apply_plan_change(uuid, uuid, public.plans, text, text, text),
  kelmar.create_plan_checkout(uuid, uuid, text), kelmar.change_plan_free(uuid, uuid, text),
  kelmar.complete_plan_checkout(text, uuid), kelmar.plan_checkout_view(uuid),
  kelmar.cancel_plan_checkout(uuid) to service_role;
